// Only here to carry the build's precompiled header.
