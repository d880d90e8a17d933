// The names of the setup's own temp files: the packer lists them in [TempFileDir] (kind K) and
// names them in the project, the setup finds them there. Each begins with the backslash that
// follows the folder variable.
#pragma once

namespace tarv {

inline constexpr char kLanguageTempFile[] = "\\~TarvInstall-Language.ini";
inline constexpr char kAdPictureTempFile[] = "\\~TarvInstall-AdPicture.bmp";
inline constexpr char kTopFramePictureTempFile[] = "\\~TarvInstall-TopFramePicture.bmp";
inline constexpr char kWelcomePictureTempFile[] = "\\~TarvInstall-WelcomeWndPicture.bmp";
inline constexpr char kProvideForInstallTempFile[] = "\\~TarvInstall-ProvideForInstall.exe";
// The licence and the readme: as HTML or as a web archive.
inline constexpr char kLicenceHtmTempFile[] = "\\~TarvInstall-SoftDoc.HTM";
inline constexpr char kLicenceMhtTempFile[] = "\\~TarvInstall-SoftDoc.MHT";
inline constexpr char kReadmeHtmTempFile[] = "\\~TarvInstall-SoftReadme.HTM";
inline constexpr char kReadmeMhtTempFile[] = "\\~TarvInstall-SoftReadme.MHT";

}  // namespace tarv
