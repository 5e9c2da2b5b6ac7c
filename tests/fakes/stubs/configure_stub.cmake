# cmake -D IN=... -D OUT=... -D FAKE_SOLUTION_STREAM=... -P configure_stub.cmake:
# fills in the stream's path and keeps the script executable.
configure_file(${IN} ${OUT} @ONLY)
file(CHMOD ${OUT} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
     WORLD_EXECUTE)
