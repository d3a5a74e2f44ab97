#pragma once

// What the preview page reports, turned into edits and selections: in-place text edits,
// selection and deselection, the end of an element drag (a move, or a copy with the
// duplicating modifier), presses on the selection overlay, the element context menu, and
// the loss of the page (its process ended or its renderer failed), which rebuilds it.
namespace kinora {

class ProjectController;

// Installs the engine's page-event callbacks; each holds the controller through a guard
// and does nothing (the checks answer false) once it is gone. Called by the constructor.
void installPageEvents(ProjectController &controller);

} // namespace kinora
