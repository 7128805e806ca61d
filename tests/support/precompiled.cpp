// Only here to carry the tests' precompiled header.
