#pragma once

// Builds the main shell from the application's root state: the studio switcher, the
// pending-invitations banner, the user chip with the profile dialog and the sign-out.
// The shell widgets live in the shared widget library, which links no feature; this
// wiring belongs to the application.

class QWidget;

namespace nv {

class AppState;
class MainShell;
class ProfileDialog;
class StudioManagementScreen;

// Opens the profile dialog over `over`'s window (deleted when closed).
ProfileDialog* openProfileDialog(AppState& state, QWidget* over);
// The "Stüdyo" destination wired to the application state.
StudioManagementScreen* makeStudioScreen(AppState& state, QWidget* parent = nullptr);
MainShell* makeMainShell(AppState& state, QWidget* parent = nullptr);

} // namespace nv
