#include "gui/app_start.h"

int main(int argc, char** argv) {
    return qv20gui::start_application(argc, argv);
}
