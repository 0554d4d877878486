#include "base/board_choice.h"

namespace qv20 {

bool BoardChoice::takes(const std::string& board_path, int number) const {
    switch (kind) {
        case Kind::first:
            return false;
        case Kind::at_path:
            return board_path == path && (device == 0 || number == device);
        case Kind::all:
            return true;
        case Kind::listed:
            break;
    }
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (paths[i] == board_path) {
            return i >= devices.size() || devices[i] == 0 || devices[i] == number;
        }
    }
    return false;
}

}  // namespace qv20
