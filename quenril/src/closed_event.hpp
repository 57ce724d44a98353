// The payload-free event that a dismissable element (a notification, a popup menu, a popover)
// emits once it has closed; its owner subscribes to it to drop the element.
#pragma once

namespace quenril {

struct ClosedEvent {};

}  // namespace quenril
