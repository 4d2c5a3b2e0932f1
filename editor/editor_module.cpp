// The editor library: its units join this target as they are written.
