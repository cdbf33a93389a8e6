# Eye localisation, iris extraction and the overlay, part of orlec_engine.
target_sources(orlec_engine PRIVATE
)
target_include_directories(orlec_engine PUBLIC "${CMAKE_CURRENT_LIST_DIR}")
