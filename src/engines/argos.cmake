# Argos Translate runner sources.
target_sources(lumacue_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/argosengine.cpp ${CMAKE_CURRENT_LIST_DIR}/argosengine.h
    ${CMAKE_CURRENT_LIST_DIR}/argosscript.cpp ${CMAKE_CURRENT_LIST_DIR}/argosscript.h
    ${CMAKE_CURRENT_LIST_DIR}/pipinstaller.cpp ${CMAKE_CURRENT_LIST_DIR}/pipinstaller.h
    ${CMAKE_CURRENT_LIST_DIR}/pythonenv.cpp ${CMAKE_CURRENT_LIST_DIR}/pythonenv.h
    ${CMAKE_CURRENT_LIST_DIR}/pythonsearch.cpp ${CMAKE_CURRENT_LIST_DIR}/pythonsearch.h
)

# The window that shows the pip installation.
target_sources(lumacue_widgets PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/pipinstalldialog.cpp ${CMAKE_CURRENT_LIST_DIR}/pipinstalldialog.h
)
