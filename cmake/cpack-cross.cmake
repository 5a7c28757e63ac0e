# Read by cpack for a cross build's package: dpkg-shlibdeps, which it runs to work out
# Depends, then reads the door with the target's tools and looks in its library folders.
set(ENV{DEB_HOST_ARCH} ${CPACK_DEBIAN_PACKAGE_ARCHITECTURE})
