#pragma once

// A disk that fills up: members' files are written as usual until `room` bytes have gone in all,
// then every write fails as a full disk does.

#include "installer/staging.h"

#include <fstream>
#include <memory>
#include <system_error>

namespace pw_installer_test {

class FullDisk {
public:
    explicit FullDisk(std::size_t room) : room_(std::make_shared<std::size_t>(room)) {
        pagewell::installer::set_member_sink_opener(
            [room = room_](const std::filesystem::path& target) { return std::make_unique<Sink>(target, room); });
    }
    ~FullDisk() { pagewell::installer::set_member_sink_opener({}); }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

private:
    class Sink : public pagewell::installer::MemberSink {
    public:
        Sink(const std::filesystem::path& target, std::shared_ptr<std::size_t> room)
            : target_(target), out_(target, std::ios::binary), room_(std::move(room)) {}
        void write(const char* data, std::size_t size) override {
            if (size > *room_)
                throw std::filesystem::filesystem_error("cannot write the file", target_,
                                                        std::make_error_code(std::errc::no_space_on_device));
            *room_ -= size;
            out_.write(data, static_cast<std::streamsize>(size));
        }
        void close() override { out_.close(); }

    private:
        std::filesystem::path target_;
        std::ofstream out_;
        std::shared_ptr<std::size_t> room_;
    };

    std::shared_ptr<std::size_t> room_;
};

}  // namespace pw_installer_test
