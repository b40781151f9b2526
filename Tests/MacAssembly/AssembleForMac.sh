#!/usr/bin/env bash
# Assembles the two embedding files (firmware images, artwork) for both Mac
# architectures with clang's integrated assembler, which needs no SDK, and
# checks that the objects are Mach-O (llvm-readobj) and, with llvm-nm, that
# every symbol they embed is defined, global, with exactly the size of what it
# embeds. The
# Linux ELF object is checked the same way, with its .size as well.
#   AssembleForMac.sh IMAGES_S IMAGE_DIR ARTWORK_S ARTWORK_DIR
set -euo pipefail

images_s=$1 image_dir=$2 artwork_s=$3 artwork_dir=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# The address of SYMBOL in the sorted symbol list LIST, empty when absent.
address_of() {
    awk -v name="$2" '$NF == name { print $1; exit }' "$1"
}

# check_symbol TARGET OBJECT SYMBOL SIZE: SYMBOL is a defined global data
# symbol and its end label lies SIZE bytes after it.
check_symbol() {
    local target=$1 object=$2 symbol=$3 size=$4 list=$work/symbols
    llvm-nm --defined-only "$object" > "$list"
    local type start end
    type=$(awk -v name="$symbol" '$NF == name { print $2; exit }' "$list")
    start=$(address_of "$list" "$symbol")
    end=$(address_of "$list" "${symbol}End")
    if [ -z "$type" ]; then
        fail "$target: $symbol is not defined"
        return
    fi
    case "$type" in
        S|R|D) ;;
        *) fail "$target: $symbol has type '$type', not a global data symbol" ;;
    esac
    if [ -z "$end" ]; then
        fail "$target: ${symbol}End is not defined"
    elif [ $((16#$end - 16#$start)) -ne "$size" ]; then
        fail "$target: $symbol holds $((16#$end - 16#$start)) bytes, not $size"
    fi
}

for target in arm64-apple-macos11 x86_64-apple-macos11 x86_64-linux-gnu; do
    images_o=$work/images-$target.o
    artwork_o=$work/artwork-$target.o
    clang --target="$target" -c "$images_s" -o "$images_o" || { fail "$target: the images do not assemble"; continue; }
    clang --target="$target" -c "$artwork_s" -o "$artwork_o" || { fail "$target: the artwork does not assemble"; continue; }

    # C names carry Mach-O's leading underscore.
    prefix=""
    case "$target" in
        *apple*)
            prefix=_
            for object in "$images_o" "$artwork_o"; do
                llvm-readobj --file-headers "$object" | grep -q "^Format: Mach-O" || fail "$target: $(basename "$object") is not Mach-O"
            done
            ;;
    esac

    checked=0
    while read -r _ name; do
        size=$(( $(stat -c %s "$image_dir/$name.hex") + 1 ))   # the text and its NUL
        check_symbol "$target" "$images_o" "$prefix$name" "$size"
        if [ -z "$prefix" ]; then
            elf_size=$(llvm-nm --print-size --defined-only "$images_o" | awk -v name="$name" '$NF == name { print $2 }')
            [ $((16#${elf_size:-0})) -eq "$size" ] || fail "$target: the .size of $name is not $size"
        fi
        checked=$((checked + 1))
    done < <(grep -E '^embed_image ' "$images_s")
    [ "$checked" -eq 6 ] || fail "$target: $checked images embedded, not 6"

    checked=0
    while read -r _ name file; do
        name=${name%,}
        check_symbol "$target" "$artwork_o" "$prefix$name" "$(stat -c %s "$artwork_dir/$file")"
        llvm-nm --defined-only --extern-only "$artwork_o" | awk '{ print $NF }' | grep -qx "$prefix${name}Size" \
            || fail "$target: ${prefix}${name}Size is not a defined global"
        checked=$((checked + 1))
    done < <(grep -E '^embed_artwork ' "$artwork_s")
    [ "$checked" -eq 7 ] || fail "$target: $checked artwork files embedded, not 7"

    echo "$target: 6 images and 7 artwork files embedded with their sizes"
done

[ "$failures" -eq 0 ] || { echo "$failures failures" >&2; exit 1; }
