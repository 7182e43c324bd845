#pragma once
// The image layer test program's flock (save_image_test.cpp): the system's, with switches.

// While non-zero, every shared lock fails with this errno, as on a file system without locks.
extern thread_local int sharedLockError;
