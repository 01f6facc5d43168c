// The unit that a precompiled header is built for; it has no code of its own.
