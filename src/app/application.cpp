// The main window's construction, its state and the helpers every part of the window shares.

#include "app/application.h"

#include "app/settings.h"
#include "app/wx_text.h"
#include "platform/platform.h"
#include "service/client.h"
#include "store/schema.h"
#include "updates/updater.h"
#include "updates/window/update_mailbox.h"

#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/progdlg.h>

#include <string_view>
#include <system_error>
#include <utility>

namespace pagewell::app {

namespace {

inline constexpr int DRAFT_TIMER_INTERVAL_MS = 5000;
// The product as the service knows it.
inline constexpr std::string_view SERVICE_PRODUCT_NAME = "pagewell";

}  // namespace

Application::Application(wxWindow* parent, const wxString& title, ApplicationOptions options)
    : wxFrame(parent, wxID_ANY, title, wxDefaultPosition, wxSize(720, 480)) {
    title_base = utf8(title);
    app_dir = options.app_dir ? *options.app_dir : get_app_dir();
    sounds_dir = app_dir / "sounds";

    // Checklists are saved on every change: a sound for each would be noise.
    bus_handlers_.emplace_back(store::events::NOTE_SAVED, [this](const store::EventArgs& args) {
        const store::EventValue* saved = args.find("note");
        const auto* saved_note = saved ? std::get_if<store::Note>(saved) : nullptr;
        if (!saved_note || saved_note->kind != store::CHECKLIST)
            play_sound("savenote.wav");
    });
    bus_handlers_.emplace_back(store::events::NOTE_OPENED,
                               [this](const store::EventArgs&) { play_sound("opennote.wav"); });
    bus_handlers_.emplace_back(store::events::NOTE_CLOSED,
                               [this](const store::EventArgs&) { play_sound("closenote.wav"); });

    store::init_db(app_dir / platform::path_from_utf8(get_db_filename()));

    // Only the updater keeps the service client; creating either contacts nothing.
    const Settings& run = settings();
    auto client = std::make_shared<service::OrrinvaleApiClient>(run.API_KEYS.at(run.API_ENV), run.PRODUCT_KEY,
                                                                std::string(SERVICE_PRODUCT_NAME), run.API_ENV);
    updater = std::make_shared<updates::Updater>(run.APP_VERSION, std::move(client));
    update_progress = nullptr;

    main_window();

    draft_timer.SetOwner(this);
    Bind(wxEVT_TIMER, &Application::on_draft_timer, this, draft_timer.GetId());
    draft_timer.Start(DRAFT_TIMER_INTERVAL_MS);

    // Deferred, so the question comes over the window once it is shown.
    if (options.recover_draft_at_start)
        CallAfter([this] { recover_draft(); });

    if (run.COMPILED)
        check_for_update(true);
}

Application::~Application() {
    // No update result may reach the window from here on.
    if (update_mailbox)
        update_mailbox->close();
    draft_timer.Stop();
    bus_handlers_.clear();
    // The controls go while the members their handlers use still exist.
    delete panel;
    panel = nullptr;
    // What was cut or copied in the editor stays on the clipboard once the program has ended. On
    // Windows the rich edit library serves it until then, and the toolkit unloads that library at
    // exit before it shuts the clipboard down, which would then call into the unloaded code.
    platform::keep_clipboard_contents();
}

void Application::play_sound(const std::string& filename) {
    try {
        const std::filesystem::path path = sounds_dir / platform::path_from_utf8(filename);
        std::error_code error;
        if (!std::filesystem::exists(path, error))
            return;
        platform::play_sound_file(path);
    } catch (...) {
        // A sound that cannot be played is simply not heard.
    }
}

void Application::show_error(const std::string& message, const std::string& title) {
    wxMessageDialog box(panel ? static_cast<wxWindow*>(panel) : this, wxs(message), wxs(title),
                        wxOK | wxICON_ERROR | wxCENTRE);
    box.ShowModal();
}

wxTreeItemId Application::current_tree_item() const {
    const wxTreeItemId selected = notetree->GetSelection();
    return selected.IsOk() ? selected : notetree->GetRootItem();
}

}  // namespace pagewell::app
