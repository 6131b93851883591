#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The folder where fetch_kernel.sh keeps the QEMU rig's kernels, one
# subfolder per kernel package (ZANTU_QEMU_CACHE overrides it).
echo "${ZANTU_QEMU_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zantu-qemu}"
