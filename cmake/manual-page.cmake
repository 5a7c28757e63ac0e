# The manual page as installed: the source's title line given the program's version, so
# that the page says the version the door says. Run by the build:
#   cmake -DSOURCE=man/craps.6 -DVERSION=2.1 -DOUTPUT=craps.6 -P manual-page.cmake
file(READ ${SOURCE} page)
string(REGEX REPLACE "^(\\.TH [^\n]* \"Stoopside Craps)\"" "\\1 ${VERSION}\"" versioned "${page}")
if(versioned STREQUAL page)
  message(FATAL_ERROR "${SOURCE}: the first line is not .TH ... \"Stoopside Craps\" ...")
endif()
file(WRITE ${OUTPUT} "${versioned}")
