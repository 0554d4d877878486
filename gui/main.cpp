/*
 * Runs the start-up step before the application, whose result becomes the exit status.
 */
#include "base/program.h"
#include "gui/app_start.h"

int main(int argc, char** argv) {
    qv20::start_program();
    return qv20gui::start_application(argc, argv);
}
