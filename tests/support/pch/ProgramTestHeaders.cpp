// Nothing of its own: the library this file belongs to exists to make the precompiled test
// framework headers with the flags of test programs (tests/CMakeLists.txt).
