# cmake -DFROM=<seed folder> -DTO=<corpus folder> -P fresh_corpus.cmake
# Empties the corpus and copies the seeds in, so every run starts from the same set.
if(NOT FROM OR NOT TO)
  message(FATAL_ERROR "usage: cmake -DFROM=<dir> -DTO=<dir> -P fresh_corpus.cmake")
endif()
file(REMOVE_RECURSE ${TO})
file(MAKE_DIRECTORY ${TO})
file(GLOB _seeds ${FROM}/*)
if(NOT _seeds)
  message(FATAL_ERROR "no seeds in ${FROM}")
endif()
file(COPY ${_seeds} DESTINATION ${TO})
list(LENGTH _seeds _n)
message("${_n} seeds copied to ${TO}")
