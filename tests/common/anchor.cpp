// Keeps korvel_testsupport a valid library while tests/common is empty.
