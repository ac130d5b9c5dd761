#pragma once

// Builds the main shell from the application's root state: the studio switcher, the
// pending-invitations banner, the user chip with the profile dialog and the sign-out.
// The shell widgets live in the shared widget library, which links no feature; this
// wiring belongs to the application.

#include "core/state/async_value.h"
#include "features/finance/domain/financial_metrics.h"
#include "features/projects/presentation/project_card_figures.h"

class QWidget;

namespace nv {

class AppState;
class MainShell;
class ProfileDialog;
class ProjectsScreen;
class StudioManagementScreen;

// Opens the profile dialog over `over`'s window (deleted when closed).
ProfileDialog* openProfileDialog(AppState& state, QWidget* over);
// The "Stüdyo" destination wired to the application state.
StudioManagementScreen* makeStudioScreen(AppState& state, QWidget* parent = nullptr);
// The figures the project cards show, from the studio's project metrics (none while they
// load or failed).
ProjectFiguresMap projectCardFigures(const state::AsyncValue<ProjectMetricsMap>& metrics);
// The "Projeler" destination: cards with their finance figures; a card opens its project's
// finances.
ProjectsScreen* makeProjectsScreen(AppState& state, QWidget* parent = nullptr);
MainShell* makeMainShell(AppState& state, QWidget* parent = nullptr);

} // namespace nv
