/* user_file.cpp -- the per-animation user file. */
