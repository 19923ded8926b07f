#!/bin/sh
# Writes every answer of the adapter for the sample device and validates them against the ONVIF
# schemas. Usage: run.sh <onvif_responses binary> <answers folder> <default documents folder>;
# ONVIF_DOCS names another documents folder. Exit 77 (skipped) when the documents are absent.
binary="$1"
answers="$2"
docs="${ONVIF_DOCS:-$3}"
if [ ! -f "$docs/wsdl/ver20/imaging/wsdl/imaging.wsdl" ]; then
    echo "ONVIF documents not found at $docs (set ONVIF_DOCS): schema validation skipped"
    exit 77
fi
rm -rf "$answers" && mkdir -p "$answers" "$SENSOR_ROOT" || exit 1
ONVIF_RESPONSES_DIR="$answers" "$binary" || exit 1
exec /usr/bin/python3 "$(dirname "$0")/validate.py" "$docs" "$answers"/*.xml
