#pragma once

// The starts of the windowed application: the normal start with the launcher, each
// calibration window alone, and the bare layout previews.

namespace qv20gui {

// Registers the resource collection; later calls do nothing.
void register_resources();
// Sets the process's taskbar identity on Windows; elsewhere nothing.
void set_taskbar_identity();

// Reads the start options, runs the chosen start and answers the process's exit status.
int start_application(int argc, char** argv);

}  // namespace qv20gui
