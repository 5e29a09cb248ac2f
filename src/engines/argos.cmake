# Argos Translate runner sources.
target_sources(lumacue_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/pythonsearch.cpp ${CMAKE_CURRENT_LIST_DIR}/pythonsearch.h
)
