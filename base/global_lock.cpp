/*
 * Holds the one lock that TheGlobalLock hands to every ScopedGlobalLock.
 */
#include "base/global_lock.h"

namespace {
GlobalRecursiveLock globalLock;
}

GlobalRecursiveLock& TheGlobalLock() { return globalLock; }
