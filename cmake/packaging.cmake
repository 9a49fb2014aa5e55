# Installation and the Debian package: the program and its manual page.
install(TARGETS opscan RUNTIME DESTINATION bin)
