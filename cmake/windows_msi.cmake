# The MSI for Windows users (wixl): the install directory "C:\Program Files (x86)\Tessaly
# Tools\Wendrel\" with the zip's files, the Start-menu entry "QV20 Calibration Tool", and the
# folder on the system's PATH (wixl has no Environment element: msibuild adds the Environment
# table and its two actions). Uninstalling removes all three.
#   included by windows_zip.cmake with wendrel_dir (the zip's staged install directory),
#   msi_files (its files, relative) and msi_dirs (its folders, relative, "" the top)
find_program(QV20_WIXL wixl)
find_program(QV20_MSIBUILD msibuild)
if(NOT QV20_WIXL OR NOT QV20_MSIBUILD)
  message(FATAL_ERROR "wixl or msibuild is missing (packages wixl, msitools): run ./dev windows")
endif()
# Fixed identities, so that a later version upgrades this one's components in place.
set(upgrade_code 7c1f3d2a-58b4-4e0b-9d7e-2a61f4c8b915)
set(guid_namespace 3b9e4f0c-1d2a-4c6b-8e5f-7a0b1c2d3e4f)
# wixl takes paths relative to where it runs, the build tree.
file(RELATIVE_PATH msi_source ${CMAKE_BINARY_DIR} "${wendrel_dir}")

function(msi_id kind relative out)
  string(MD5 hash "${relative}")
  string(SUBSTRING ${hash} 0 16 hash)
  set(${out} ${kind}_${hash} PARENT_SCOPE)
endfunction()

# Each folder with its files, one component a file.
function(msi_folder relative out)
  set(xml "")
  set(prefix "")
  if(NOT relative STREQUAL "")
    set(prefix "${relative}/")
  endif()
  foreach(file IN LISTS msi_files)
    get_filename_component(folder "${file}" DIRECTORY)
    if(NOT folder STREQUAL relative)
      continue()
    endif()
    get_filename_component(name "${file}" NAME)
    msi_id(C "${file}" component)
    msi_id(F "${file}" file_id)
    string(UUID guid NAMESPACE ${guid_namespace} NAME "${file}" TYPE SHA1)
    if(file STREQUAL "wendrel.exe")
      set(component C_wendrel)
    endif()
    set(shortcut "")
    set(removals "")
    if(file STREQUAL "wendrel.exe")
      # The install folder goes on uninstalling (wine's msiexec leaves it otherwise; its parent
      # has a component of its own in the template).
      set(removals "<RemoveFolder Id=\"RemoveWendrel\" On=\"uninstall\"/>")
    endif()
    if(file STREQUAL "qv20-calibration-tool.exe")
      set(shortcut "\n  <Shortcut Id=\"StartMenuEntry\" Directory=\"ProgramMenuFolder\" Name=\"QV20 Calibration Tool\" WorkingDirectory=\"INSTALLDIR\" Icon=\"app.ico\"/>\n")
    endif()
    string(APPEND xml "<Component Id=\"${component}\" Guid=\"${guid}\" Win64=\"yes\"><File Id=\"${file_id}\" Name=\"${name}\" Source=\"${msi_source}/${file}\" KeyPath=\"yes\">${shortcut}</File>${removals}</Component>\n")
    set_property(GLOBAL APPEND PROPERTY qv20_msi_components ${component})
  endforeach()
  if(relative STREQUAL "ddrimg")
    string(UUID guid NAMESPACE ${guid_namespace} NAME "ddrimg/" TYPE SHA1)
    string(APPEND xml "<Component Id=\"C_ddrimg\" Guid=\"${guid}\" Win64=\"yes\"><CreateFolder/></Component>\n")
    set_property(GLOBAL APPEND PROPERTY qv20_msi_components C_ddrimg)
  endif()
  foreach(dir IN LISTS msi_dirs)
    get_filename_component(parent "${dir}" DIRECTORY)
    if(dir STREQUAL "" OR NOT parent STREQUAL relative)
      continue()
    endif()
    get_filename_component(name "${dir}" NAME)
    msi_id(D "${dir}" dir_id)
    msi_folder("${dir}" inner)
    string(APPEND xml "<Directory Id=\"${dir_id}\" Name=\"${name}\">\n${inner}</Directory>\n")
  endforeach()
  set(${out} "${xml}" PARENT_SCOPE)
endfunction()

set_property(GLOBAL PROPERTY qv20_msi_components "")
msi_folder("" MSI_CONTENT)
get_property(components GLOBAL PROPERTY qv20_msi_components)
set(MSI_COMPONENT_REFS "")
foreach(component IN LISTS components)
  string(APPEND MSI_COMPONENT_REFS "      <ComponentRef Id=\"${component}\"/>\n")
endforeach()
set(MSI_UPGRADE_CODE ${upgrade_code})
file(RELATIVE_PATH MSI_ICON ${CMAKE_BINARY_DIR} ${PROJECT_SOURCE_DIR}/gui/resources/icons/app.ico)
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows-installer.wxs.in
               ${CMAKE_BINARY_DIR}/qv20-calibration-tool.wxs @ONLY)

# The system's PATH gets the folder at its end on install ("=" set, "-" removed on uninstall,
# "*" the system's, "[~];" appended).
set(environment_table
    "CREATE TABLE `Environment` (`Environment` CHAR(72) NOT NULL, `Name` CHAR(255) NOT NULL LOCALIZABLE, `Value` CHAR(255) LOCALIZABLE, `Component_` CHAR(72) NOT NULL PRIMARY KEY `Environment`)")
set(environment_row
    "INSERT INTO `Environment` (`Environment`,`Name`,`Value`,`Component_`) VALUES ('PATH','=-*PATH','[~]\;[INSTALLDIR]','C_wendrel')")
add_custom_command(OUTPUT ${QV20_MSI}
  COMMAND ${CMAKE_COMMAND} -E rm -f ${QV20_MSI}
  COMMAND ${QV20_WIXL} -a x64 -o ${QV20_MSI} qv20-calibration-tool.wxs
  COMMAND ${QV20_MSIBUILD} ${QV20_MSI} -q ${environment_table} -q ${environment_row}
          -q "INSERT INTO `InstallExecuteSequence` (`Action`,`Sequence`) VALUES ('WriteEnvironmentStrings',5200)"
          -q "INSERT INTO `InstallExecuteSequence` (`Action`,`Sequence`) VALUES ('RemoveEnvironmentStrings',3300)"
  DEPENDS ${zip_programs} ${CMAKE_BINARY_DIR}/qv20-calibration-tool.wxs
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  COMMENT "Building qv20-calibration-tool-${PROJECT_VERSION}-win64.msi"
  VERBATIM)
add_custom_target(windows_msi ALL DEPENDS ${QV20_MSI})
# After the zip, whose staged install directory it packs (one rule for the zip, not two).
add_dependencies(windows_msi windows_zip)
