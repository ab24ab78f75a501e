// The shared library libquorbex.so is the engine's core linked whole; the linker version
// script beside this file exports the entry point QUORBEX and nothing else.
