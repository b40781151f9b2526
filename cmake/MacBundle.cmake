# What the Mac bundle is known by, and the entitlements it is signed with.
# Included on every platform: the entitlements are made everywhere so that the
# tests can check them.
#   VRX_TEAM_ID            the Apple Developer team that signs the app (ten
#                          characters, as in the provisioning profile)
#   VRX_DRIVER_BUNDLE_ID   the bundle identifier of the VRX driver, a DriverKit
#                          extension, whose user client the app opens

set(VRX_BUNDLE_ID "com.vrxunits.VRXUpdater")
set(VRX_TEAM_ID "" CACHE STRING "Apple Developer team identifier that signs VRXUpdater.app (ten characters)")
set(VRX_DRIVER_BUNDLE_ID "com.vrxunits.driver.VRXDriver" CACHE STRING "Bundle identifier of the VRX driver (DriverKit extension)")

# Makes the entitlements file at `output` for the team `team_id`. A signed
# app claims its application identifier (TEAMID.bundle-id) and its team
# beside the driver's user-client access: macOS matches the claims against
# the embedded provisioning profile, and without the first two finds no
# matching profile and does not launch the app.
function(vrx_make_entitlements output team_id)
    set(VRX_TEAM_ID "${team_id}")
    configure_file("${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../Source/Application/VRXUpdater.entitlements.in" "${output}" @ONLY)
endfunction()
