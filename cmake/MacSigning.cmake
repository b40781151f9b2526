# Signs VRXUpdater.app after each build with the hardened runtime and the
# entitlements that let it open the VRX driver's user client. macOS refuses an
# unsigned app, or one signed without the entitlement, the driver
# (IOServiceOpen answers kIOReturnNotPermitted), so the identity and the
# provisioning profile that grants the entitlement are given at configure
# time:
#   -DVRX_CODESIGN_IDENTITY="Developer ID Application: ..."
#   -DVRX_PROVISIONING_PROFILE=/path/to/VRXUpdater.provisionprofile
# Without an identity the step is skipped, and the build says so.

set(VRX_CODESIGN_IDENTITY "" CACHE STRING "Code-signing identity for VRXUpdater.app (empty: not signed)")
set(VRX_PROVISIONING_PROFILE "" CACHE FILEPATH "Provisioning profile that grants the driver user-client entitlement")

function(vrx_sign_app target entitlements)
    if(VRX_CODESIGN_IDENTITY STREQUAL "")
        message(NOTICE "VRXUpdater.app will not be signed: no VRX_CODESIGN_IDENTITY given. "
                       "Unsigned, macOS does not let it open the VRX driver (see README, Building for macOS).")
        add_custom_command(TARGET ${target} POST_BUILD
            COMMAND "${CMAKE_COMMAND}" -E echo "VRXUpdater.app is not signed (no VRX_CODESIGN_IDENTITY): it cannot open the VRX driver."
            VERBATIM)
        return()
    endif()
    # A signed app reaches real units: it must not trust packages signed with
    # the development key, whose secret half is in the repository.
    if(VRX_TRUSTS_DEVELOPMENT_KEY)
        message(FATAL_ERROR "VRX_CODESIGN_IDENTITY is given, but VRX_TRUSTED_KEYS still trusts the development key "
                            "(Tools/keys/development.pub): name the maker's own public key files.")
    endif()
    if(VRX_PROVISIONING_PROFILE STREQUAL "" OR NOT EXISTS "${VRX_PROVISIONING_PROFILE}")
        message(FATAL_ERROR "VRX_CODESIGN_IDENTITY is given, but VRX_PROVISIONING_PROFILE names no file: "
                            "the driver user-client entitlement comes with the profile.")
    endif()
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND "${CMAKE_COMMAND}" -E copy "${VRX_PROVISIONING_PROFILE}"
                "$<TARGET_BUNDLE_CONTENT_DIR:${target}>/embedded.provisionprofile"
        COMMAND codesign --force --timestamp --options runtime --entitlements "${entitlements}"
                --sign "${VRX_CODESIGN_IDENTITY}" "$<TARGET_BUNDLE_DIR:${target}>"
        COMMAND codesign --verify --strict --verbose=2 "$<TARGET_BUNDLE_DIR:${target}>"
        COMMENT "Signing VRXUpdater.app (hardened runtime, driver user-client entitlement)"
        VERBATIM)
endfunction()
