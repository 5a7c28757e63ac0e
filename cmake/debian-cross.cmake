# What the Debian cross builds share. Debian's cross compilers already search the target's
# multiarch folders (/usr/lib/TRIPLET, /usr/include/TRIPLET); pkg-config is pointed at the
# target's .pc files alone, so no library of the building machine slips in.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_CXX_COMPILER ${CRAPS_CROSS_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${CRAPS_CROSS_TRIPLET})
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${CRAPS_CROSS_TRIPLET}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
