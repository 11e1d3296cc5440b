// Keeps korvel_ui a valid library while its folders are still empty.
