"""Builders of the benchmarks' data: real releases fetched through the
package managers (real_data, go_files) and synthetic ontologies and files
(ontology, batch_files), all kept in the user's cache folder (cache)."""
