# Every picture of the library: its resource name, its artwork and the sizes
# the control that shows it has.
set(a ${ismay_art})

# The application's icon, at the sizes of the desktop's icon themes (which
# the installer puts into the hicolor theme as well).
set(ismay_app_icon_svg ${a}/app-icon.svg)
set(ismay_app_icon_sizes 16 22 24 32 48 64 128 256)
ismay_icon(_APPICON ${ismay_app_icon_svg} ${ismay_app_icon_sizes})
# The tray's six states: 101 idle, 102 in sync, 103 error, 104 and 105 the
# two frames of the busy animation, 106 warning; at the sizes panels use.
ismay_icon(101 ${a}/tray-idle.svg 16 22 24 32)
ismay_icon(102 ${a}/tray-synced.svg 16 22 24 32)
ismay_icon(103 ${a}/tray-error.svg 16 22 24 32)
ismay_icon(104 ${a}/tray-busy-up.svg 16 22 24 32)
ismay_icon(105 ${a}/tray-busy-down.svg 16 22 24 32)
ismay_icon(106 ${a}/tray-warning.svg 16 22 24 32)

# The main window: the busy animation of its bottom panel, the About page's
# picture and the taskbar thumbnail.
ismay_frames(_FMAIN_TSALPHAIMAGELIST_AIL_ANIM ${a}/busy-frame.svg.in 12 16)
ismay_png(_FMAIN_TIMAGE_IABOUT_PNG ${a}/app-icon.svg 48)
ismay_png(_THUMB_IMAGE_PNG ${a}/thumbnail.svg 200x120)

# The tray window's strip: the account's page, the sync folder, the history.
ismay_png(_FTRAYWIN_TSCUSTOMPNGBUTTON_BACC_PNG ${a}/strip-account.svg 32)
ismay_png(_FTRAYWIN_TSCUSTOMPNGBUTTON_BFOLDER_PNG ${a}/strip-folder.svg 32)
ismay_png(_FTRAYWIN_TSCUSTOMPNGBUTTON_BOTHERS_PNG ${a}/strip-history.svg 32)

# The file sharing window's tabs: Links, Send, More Options.
ismay_png(_FILESHAREFORM_TSALPHAIMAGELIST_ILTABS_0_PNG ${a}/share-links.svg 16)
ismay_png(_FILESHAREFORM_TSALPHAIMAGELIST_ILTABS_1_PNG ${a}/share-send.svg 16)
ismay_png(_FILESHAREFORM_TSALPHAIMAGELIST_ILTABS_2_PNG ${a}/share-more.svg 16)

# The folder properties window: the links page's information picture, a
# member's remove icon and the busy animation.
ismay_png(_FFOLDERPROPERTIES_TIMAGE_IMAGEINFO_PNG ${a}/hint-info.svg 32)
ismay_png(_FFOLDERPROPERTIES_TSALPHAIMAGELIST_ILFOLDERPROPERTIES_0_PNG ${a}/member-remove.svg 12)
ismay_frames(_FFOLDERPROPERTIES_TSALPHAIMAGELIST_AIL_UPDATING ${a}/busy-frame.svg.in 12 50)

# The notification window: its header and logo; the notices' icons (0
# warning, 1 error, 2 information) and the share and copy-link buttons of a
# synced file's notice.
ismay_png(_FRMHINTFORMEX_TIMAGE_IMGHEADER_PNG ${a}/hint-header.svg 420x51)
ismay_png(_FRMHINTFORMEX_TIMAGE_BTNLOGO_PNG ${a}/hint-logo.svg 75x30)
# Its close button's looks (up, hot, down), its Prev and Next buttons and
# the panels behind them.
foreach(look 0 1 2)
  ismay_png(_FRMHINTFORMEX_TSALPHAIMAGELIST_AIL_CLOSE_${look}_PNG ${a}/hint-close-${look}.svg 12x13)
endforeach()
ismay_png(_FRMHINTFORMEX_TSALPHAIMAGELIST_AIL_SLIDEBTN_0_PNG ${a}/hint-slide-prev.svg 29x73)
ismay_png(_FRMHINTFORMEX_TSALPHAIMAGELIST_AIL_SLIDEBTN_1_PNG ${a}/hint-slide-next.svg 29x73)
ismay_png(_FRMHINTFORMEX_TSALPHAIMAGELIST_AIL_SLIDEBTNBK_0_PNG ${a}/hint-slide-back.svg 40x92)
ismay_png(_FRMHINTFORMEX_TSALPHAIMAGELIST_AIL_SLIDEBTNBK_1_PNG ${a}/hint-slide-back.svg 40x92)
ismay_png(_FRHINTINFO_TSALPHAIMAGELIST_AIL_HINTICON_0_PNG ${a}/hint-warning.svg 48)
ismay_png(_FRHINTINFO_TSALPHAIMAGELIST_AIL_HINTICON_1_PNG ${a}/hint-error.svg 48)
ismay_png(_FRHINTINFO_TSALPHAIMAGELIST_AIL_HINTICON_2_PNG ${a}/hint-info.svg 48)
ismay_png(_FRHINTSCRINFO_TSSPEEDBUTTON_BTNSHARE_PNG ${a}/hint-share.svg 16)
ismay_png(_FRHINTSCRINFO_TSSPEEDBUTTON_BTNCOPYLINK_PNG ${a}/hint-link.svg 16)

# The sign-in wizard: its background.
ismay_png(_FLOGIN_TIMAGE_ILOGIN_PNG ${a}/login-background.svg 580x460)
ismay_text(_FLOGIN_SHOW_BORDERS "1")
