// SPDX-License-Identifier: MIT
// Compiled only to make the test suites' precompiled header.
