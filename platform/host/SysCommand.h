// Host shell runner.
#pragma once

// Runs command with /bin/sh -c and ends it after seconds; returns its exit status, -1 on failure.
int sy_system(const char* command, int seconds);
