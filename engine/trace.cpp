// The transfer trace, for a front end that shows every USB transfer.

#include "engine/operations.h"
#include "usblink/transfer_trace.h"

namespace qv20 {

void trace_transfers(TransferObserver observer) {
    set_transfer_observer(std::move(observer));
}

}  // namespace qv20
