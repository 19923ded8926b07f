// Host shell command with a time limit.
#pragma once

int sy_system(const char* command, int seconds);
