#pragma once

namespace wendrake {

// Answers of the administrator-rights dialogs; compared only, never stored.
enum class VpnAdminBgDialogResult { connectWithAdmin, switchToSystemProxy, cancel };
enum class ProxyAdminBgDialogResult { runAsAdmin, continueWithout, cancel };

// The proxy dialog's answer with its never-ask-again flag at the moment of the press.
struct ProxyAdminBgAnswer {
    ProxyAdminBgDialogResult result = ProxyAdminBgDialogResult::cancel;
    bool neverAskAgain = false;
    bool operator==(const ProxyAdminBgAnswer &) const = default;
};

} // namespace wendrake
