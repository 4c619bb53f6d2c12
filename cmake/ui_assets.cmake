# belmorix_ui_assets(<target> <app>)
# Builds ui/<app> with Vite into the build directory, compresses the output
# into a source file (embed_assets) and adds it to <target>, which includes
# the generated header as "ui_assets/<app>.hpp":
#   std::vector<core::shell::Asset> ui_assets::<app as a C identifier>();
# The interface is rebuilt when a source of the application, of the shared
# bridge client or of the shared interface kit changes.
set(BELMORIX_UI_DIR ${CMAKE_SOURCE_DIR}/ui)

function(belmorix_ui_assets TARGET APP)
  find_program(BELMORIX_NPM npm REQUIRED)
  string(MAKE_C_IDENTIFIER ${APP} identifier)
  set(app_dir ${BELMORIX_UI_DIR}/${APP})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/ui_assets/${APP})
  set(dist ${out}/dist)
  set(include_dir ${out}/include)
  set(generated_cpp ${out}/${identifier}_assets.cpp)
  set(generated_hpp ${include_dir}/ui_assets/${APP}.hpp)

  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${app_dir}/src/* ${BELMORIX_UI_DIR}/bridge/src/* ${BELMORIX_UI_DIR}/kit/src/* ${app_dir}/index.html ${app_dir}/public/*
    ${app_dir}/vite.config.* ${app_dir}/package.json)

  # Each call builds into its own directory; Vite's lock (kept in the
  # project's shared cache directory) would refuse a second build of the same
  # interface running at the same time, from another target or build tree.
  add_custom_command(
    OUTPUT ${generated_cpp} ${generated_hpp}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${include_dir}/ui_assets
    COMMAND ${BELMORIX_NPM} run build --silent --workspace ${APP} -- --outDir ${dist} --emptyOutDir --logLevel warn
      --bypass-lock
    COMMAND $<TARGET_FILE:embed_assets> ${dist} ${generated_cpp} ${generated_hpp} ${identifier}
    DEPENDS ${sources} embed_assets
    WORKING_DIRECTORY ${BELMORIX_UI_DIR}
    COMMENT "Building and embedding the ${APP} interface"
    VERBATIM)
  target_sources(${TARGET} PRIVATE ${generated_cpp} ${generated_hpp})
  target_include_directories(${TARGET} PRIVATE ${include_dir})
  target_link_libraries(${TARGET} PRIVATE core_shell)
endfunction()
