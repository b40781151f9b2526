# Signs VRXUpdater.app after each build with the hardened runtime, a secure
# timestamp (both needed for notarization) and the entitlements that let it
# open the VRX driver's user client. macOS refuses an unsigned app, or one
# signed without the entitlement, the driver (IOServiceOpen answers
# kIOReturnNotPermitted), so the identity, the team and the provisioning
# profile that grants the entitlement are given at configure time:
#   -DVRX_CODESIGN_IDENTITY="Developer ID Application: ..."
#   -DVRX_TEAM_ID=ABCDE12345
#   -DVRX_PROVISIONING_PROFILE=/path/to/VRXUpdater.provisionprofile
# Without an identity the step is skipped, and the build says so.
# scripts/release-mac notarizes what this signs.

set(VRX_CODESIGN_IDENTITY "" CACHE STRING "Code-signing identity for VRXUpdater.app (empty: not signed)")
set(VRX_PROVISIONING_PROFILE "" CACHE FILEPATH "Provisioning profile that grants the driver user-client entitlement")

# Stops the configuration, saying what is missing, when an identity is given
# without what a signed app needs to launch and to open the driver. True in
# `out` when the app is to be signed.
function(vrx_check_signing_settings out)
    set(${out} FALSE PARENT_SCOPE)
    if(VRX_CODESIGN_IDENTITY STREQUAL "")
        return()
    endif()
    # A signed app reaches real units: it must not trust packages signed with
    # the development key, whose secret half is in the repository.
    if(VRX_TRUSTS_DEVELOPMENT_KEY)
        message(FATAL_ERROR "VRX_CODESIGN_IDENTITY is given, but VRX_TRUSTED_KEYS still trusts the development key "
                            "(Tools/keys/development.pub): name the maker's own public key files.")
    endif()
    if(VRX_TEAM_ID STREQUAL "")
        message(FATAL_ERROR "VRX_CODESIGN_IDENTITY is given, but VRX_TEAM_ID is empty: name the team that signs "
                            "the app (-DVRX_TEAM_ID=ABCDE12345, as in the provisioning profile). Without it the "
                            "entitlements claim no application identifier, and macOS does not launch the app "
                            "(no matching profile found).")
    endif()
    if(NOT VRX_TEAM_ID MATCHES "^[A-Z0-9][A-Z0-9][A-Z0-9][A-Z0-9][A-Z0-9][A-Z0-9][A-Z0-9][A-Z0-9][A-Z0-9][A-Z0-9]$")
        message(FATAL_ERROR "VRX_TEAM_ID is '${VRX_TEAM_ID}', not a team identifier: ten capital letters and digits, "
                            "as in the provisioning profile.")
    endif()
    if(VRX_PROVISIONING_PROFILE STREQUAL "" OR NOT EXISTS "${VRX_PROVISIONING_PROFILE}")
        message(FATAL_ERROR "VRX_CODESIGN_IDENTITY is given, but VRX_PROVISIONING_PROFILE names no file: "
                            "the driver user-client entitlement comes with the profile.")
    endif()
    set(${out} TRUE PARENT_SCOPE)
endfunction()

function(vrx_sign_app target entitlements)
    vrx_check_signing_settings(signed)
    if(NOT signed)
        message(NOTICE "VRXUpdater.app will not be signed: no VRX_CODESIGN_IDENTITY given. "
                       "Unsigned, macOS does not let it open the VRX driver (see docs/macos.md).")
        add_custom_command(TARGET ${target} POST_BUILD
            COMMAND "${CMAKE_COMMAND}" -E echo "VRXUpdater.app is not signed (no VRX_CODESIGN_IDENTITY): it cannot open the VRX driver."
            VERBATIM)
        return()
    endif()
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND "${CMAKE_COMMAND}" -E copy "${VRX_PROVISIONING_PROFILE}"
                "$<TARGET_BUNDLE_CONTENT_DIR:${target}>/embedded.provisionprofile"
        COMMAND codesign --force --timestamp --options runtime --entitlements "${entitlements}"
                --sign "${VRX_CODESIGN_IDENTITY}" "$<TARGET_BUNDLE_DIR:${target}>"
        COMMAND codesign --verify --strict --verbose=2 "$<TARGET_BUNDLE_DIR:${target}>"
        COMMENT "Signing VRXUpdater.app (hardened runtime, team ${VRX_TEAM_ID}, driver user-client entitlement)"
        VERBATIM)
endfunction()
