[1]
DELETE from record WHERE id = $1