// What ships: no fault is ever injected. The test programs link their own
// FaultFires (tests/support/fault_injection.cpp), which takes this one's place.
#include "platform/fault.h"

namespace zel {

bool FaultFires(Fault) { return false; }

}  // namespace zel
