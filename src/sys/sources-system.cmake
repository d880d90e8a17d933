# Registry file import, processes, folders, drives, screen DPI and file times (included by
# CMakeLists.txt here).
target_sources(tarvwin PRIVATE
  registry_file_import.cpp
  process_launch.cpp
  desktop_shell.cpp
  system_probes.cpp
  file_time.cpp
  file_digest.cpp
  private_folder.cpp
  restart_folder.cpp
  restart_windows.cpp
  program_lock.cpp
  shell_link.cpp
)
