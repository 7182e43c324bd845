/*
 * Each thread gets its own hooks, built empty on first use.
 */
#include "base/files/save_hooks.h"

SaveHooks& SaveHooksForTest()
{
    thread_local SaveHooks hooks;
    return hooks;
}
