#!/usr/bin/env bash
# scripts/release-mac, run where no Mac is: against stand-ins for macOS's tools
# (cmake too), each of which only notes how it was called. Checked: a missing
# setting or tool stops it before anything runs; a release runs its steps in
# order (build and sign, zip, notarize with the keychain profile, staple,
# Gatekeeper, the disk image, and the same for the image) with no credential
# on any command line; a submission Apple refuses stops it with the
# notarization log, before anything is stapled or packed.
#   ReleaseMacTest.sh RELEASE_MAC
set -euo pipefail

release_mac=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# The stand-ins, in their own folder; each appends its call to $work/calls.
tools=$work/tools
mkdir -p "$tools"
stand_in() {
    # shellcheck disable=SC2016 # the stand-in expands them when it runs
    { echo '#!/usr/bin/env bash'; echo 'echo "$(basename "$0") $*" >> "$STAND_IN_CALLS"'; cat; } > "$tools/$1"
    chmod +x "$tools/$1"
}
stand_in cmake <<'EOF'
if [ "$1" = "--build" ]; then
    mkdir -p "$2/VRXUpdater.app/Contents/MacOS"
    touch "$2/VRXUpdater.app/Contents/MacOS/VRXUpdater"
else
    while [ $# -gt 0 ]; do [ "$1" = "-B" ] && mkdir -p "$2" && echo "CMAKE_PROJECT_VERSION:STATIC=2.0.6" > "$2/CMakeCache.txt"; shift; done
fi
EOF
stand_in codesign <<'EOF'
[ "$1" = "-d" ] && echo "[Key] com.apple.application-identifier [Value] [String] ABCDE12345.com.vrxunits.VRXUpdater"
exit 0
EOF
stand_in ditto <<'EOF'
if [ "$1" = "-c" ]; then touch "${!#}"; else cp -R "$1" "$2"; fi
EOF
stand_in hdiutil <<'EOF'
touch "${!#}"
EOF
stand_in lipo <<'EOF'
echo "x86_64 arm64"
EOF
stand_in spctl <<'EOF'
echo "accepted"
EOF
stand_in xcrun <<'EOF'
case "$1 $2" in
    "notarytool submit") echo "{\"id\":\"2f4a-11\",\"message\":\"Processing complete\",\"status\":\"$STAND_IN_VERDICT\"}" ;;
    "notarytool log") echo "The binary is not signed with a valid Developer ID certificate." ;;
esac
exit 0
EOF

juce=$work/juce
mkdir -p "$juce"
echo "a profile" > "$work/VRXUpdater.provisionprofile"
export STAND_IN_CALLS=$work/calls

# run NAME VERDICT PATH [SETTING=VALUE...]: release-mac into a fresh build
# folder, its standard error in $work/said, its exit status in $status.
run() {
    local name=$1 verdict=$2 path=$3
    shift 3
    : > "$STAND_IN_CALLS"
    rm -rf "$work/build"
    status=0
    env -i HOME="$work" PATH="$path" STAND_IN_CALLS="$STAND_IN_CALLS" STAND_IN_VERDICT="$verdict" "$@" \
        bash "$release_mac" "$work/build" > /dev/null 2> "$work/said" || status=$?
    echo "$name: exit $status"
}
settings=(VRX_JUCE_MODULES_DIR="$juce" "VRX_CODESIGN_IDENTITY=Developer ID Application: VRX Units (ABCDE12345)"
          VRX_TEAM_ID=ABCDE12345 VRX_PROVISIONING_PROFILE="$work/VRXUpdater.provisionprofile" VRX_NOTARY_PROFILE=vrx-notary)
system_path=/usr/bin:/bin

# Nothing set: each setting is named, and nothing runs.
run "no settings" Accepted "$tools:$system_path"
[ "$status" -eq 2 ] || fail "no settings: exit $status, not 2"
grep -q "not set: VRX_JUCE_MODULES_DIR VRX_CODESIGN_IDENTITY VRX_TEAM_ID VRX_PROVISIONING_PROFILE VRX_NOTARY_PROFILE" "$work/said" \
    || fail "no settings: $(cat "$work/said")"
[ ! -s "$STAND_IN_CALLS" ] || fail "no settings: it ran $(cat "$STAND_IN_CALLS")"

# No Mac tools (this machine's own PATH, with a cmake of ours): each missing one is named.
mkdir -p "$work/cmake-only"
cp "$tools/cmake" "$work/cmake-only/"
run "no Mac tools" Accepted "$work/cmake-only:$system_path" "${settings[@]}"
[ "$status" -eq 2 ] || fail "no Mac tools: exit $status, not 2"
grep -q "not found: codesign ditto hdiutil lipo spctl xcrun" "$work/said" || fail "no Mac tools: $(cat "$work/said")"
[ ! -s "$STAND_IN_CALLS" ] || fail "no Mac tools: it ran $(cat "$STAND_IN_CALLS")"

# A release: the steps in order.
run "release" Accepted "$tools:$system_path" "${settings[@]}"
[ "$status" -eq 0 ] || fail "release: exit $status: $(cat "$work/said")"
expected=(
    "^cmake -S .* -B $work/build .*-DCMAKE_OSX_ARCHITECTURES=arm64;x86_64 .*-DVRX_TEAM_ID=ABCDE12345 -DVRX_PROVISIONING_PROFILE="
    "^cmake --build $work/build"
    "^codesign --verify --deep --strict --verbose=2 $work/build/VRXUpdater.app$"
    "^codesign -d --entitlements - $work/build/VRXUpdater.app$"
    "^lipo -archs $work/build/VRXUpdater.app/Contents/MacOS/VRXUpdater$"
    "^ditto -c -k --keepParent $work/build/VRXUpdater.app .*/VRXUpdater.zip$"
    "^xcrun notarytool submit .*/VRXUpdater.zip --keychain-profile vrx-notary --wait --output-format json$"
    "^xcrun stapler staple $work/build/VRXUpdater.app$"
    "^spctl -a -vv $work/build/VRXUpdater.app$"
    "^ditto $work/build/VRXUpdater.app .*/image/VRXUpdater.app$"
    "^hdiutil create -volname VRX Updater -srcfolder .* -format UDZO -ov $work/build/release/VRXUpdater-2.0.6.dmg$"
    "^codesign --force --timestamp --sign Developer ID Application: VRX Units \\(ABCDE12345\\) $work/build/release/VRXUpdater-2.0.6.dmg$"
    "^xcrun notarytool submit $work/build/release/VRXUpdater-2.0.6.dmg --keychain-profile vrx-notary --wait"
    "^xcrun stapler staple $work/build/release/VRXUpdater-2.0.6.dmg$"
    "^spctl -a -vv -t open --context context:primary-signature $work/build/release/VRXUpdater-2.0.6.dmg$"
)
mapfile -t calls < <(grep -v -e "^xcrun --find " "$STAND_IN_CALLS")
[ "${#calls[@]}" -eq "${#expected[@]}" ] || fail "release: ${#calls[@]} calls, not ${#expected[@]}: $(cat "$STAND_IN_CALLS")"
for i in "${!expected[@]}"; do
    grep -qE -- "${expected[$i]}" <<< "${calls[$i]:-}" || fail "release: call $((i + 1)) is '${calls[$i]:-}', not /${expected[$i]}/"
done
! grep -qE -- "--password|--apple-id|--key-id|--key |--issuer" "$STAND_IN_CALLS" || fail "release: a credential on a command line"
grep -q "made $work/build/release/VRXUpdater-2.0.6.dmg" "$work/said" || fail "release: $(cat "$work/said")"

# Apple refuses the app: the log is fetched, and nothing is stapled or packed.
run "refused" Invalid "$tools:$system_path" "${settings[@]}"
[ "$status" -eq 1 ] || fail "refused: exit $status, not 1"
grep -q "^xcrun notarytool log 2f4a-11 --keychain-profile vrx-notary$" "$STAND_IN_CALLS" || fail "refused: no log fetched"
grep -q "not signed with a valid Developer ID" "$work/said" || fail "refused: the log is not shown: $(cat "$work/said")"
grep -q "Apple did not notarize VRXUpdater.zip: 'Invalid' (submission 2f4a-11)" "$work/said" || fail "refused: $(cat "$work/said")"
! grep -qE "^(xcrun stapler|hdiutil)" "$STAND_IN_CALLS" || fail "refused: it went on: $(cat "$STAND_IN_CALLS")"

[ "$failures" -eq 0 ] || { echo "$failures failures" >&2; exit 1; }
