"""A small phenotype tree and its diseases, shared by the tests of what
a ranking says beyond scores (conflicts, ties, ranks, evidence)."""

# root <- seizure <- focal, seizure <- tonic; root <- delay.
# Every term its own ancestor, as the OBO reader builds them.
TREE = {
    "root": {"is_a": {"root"}},
    "seizure": {"is_a": {"seizure", "root"}},
    "focal": {"is_a": {"focal", "seizure", "root"}},
    "tonic": {"is_a": {"tonic", "seizure", "root"}},
    "delay": {"is_a": {"delay", "root"}},
}
DISEASES = {
    "with_focal": ["focal", "delay"],
    "with_seizure": ["seizure", "tonic"],
    "only_delay": ["delay"],
}
